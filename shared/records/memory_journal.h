// A dispatch journal in memory, for tests: what the processor's work journal keeps for one job,
// as "<nodenum> <kind>" -> detail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared/records/outbound_dispatch.h"

namespace marl::testing {

class MemoryJournal final : public DispatchJournal {
public:
    std::optional<std::string> done(std::string_view nodenum, std::string_view kind) override {
        auto it = outputs.find(std::string(nodenum) + " " + std::string(kind));
        if (it == outputs.end()) return std::nullopt;
        return it->second;
    }
    Status record(std::string_view nodenum, std::string_view kind,
                  std::string_view detail) override {
        outputs[std::string(nodenum) + " " + std::string(kind)] = std::string(detail);
        return Status::ok();
    }
    std::map<std::string, std::string> outputs;
};

}  // namespace marl::testing
