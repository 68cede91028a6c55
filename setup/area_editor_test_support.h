// The marlset directory fixture with what the area editor's tests add: drives its screens on a
// scripted console and reads back the AREAS.TIC bytes they write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "setup/area_editor.h"
#include "setup/marlset_test_fixture.h"

namespace marl::test {

inline TICAREA tagged(std::string_view tag) {
    TICAREA a;
    a.name.set(tag);
    return a;
}

class AreaEditorDir : public MarlsetDir {
  protected:
    AreaEditorDir() : MarlsetDir("area_editor_test") {}

    static std::string encoded(const TICAREA& a) {
        std::string raw(TICAREA::kSize, '\0');
        a.encode(std::span(reinterpret_cast<std::uint8_t*>(raw.data()), raw.size()));
        return raw;
    }

    void write_areas(const std::vector<TICAREA>& areas) {
        std::string raw;
        for (const TICAREA& a : areas) raw += encoded(a);
        write_file(node() / "AREAS.TIC", raw);
    }
    void write_nodes(const NodeTable& nodes) {
        std::string raw(TICNODE::kSize * nodes.size(), '\0');
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            nodes[n].encode(std::span(
                reinterpret_cast<std::uint8_t*>(raw.data()) + n * TICNODE::kSize, TICNODE::kSize));
        }
        write_file(node() / "NODES.TIC", raw);
    }
    std::string areas_file() const { return read_file(node() / "AREAS.TIC"); }
    TICAREA stored(int index) const {
        const std::string raw = areas_file();
        std::vector<std::uint8_t> rec(TICAREA::kSize, 0);
        for (std::size_t i = 0; i < TICAREA::kSize && index * TICAREA::kSize + i < raw.size();
             ++i) {
            rec[i] = static_cast<std::uint8_t>(raw[index * TICAREA::kSize + i]);
        }
        return TICAREA::decode(rec);
    }

    Marlset& start() { return started(); }

    // Runs the area editor on the script; true when it returned by itself, false when it was
    // still waiting for input (the screen then shows where it stopped).
    bool edit(ScriptedBackend& backend) {
        console(backend, /*mouse=*/true);
        try {
            edit_areas(*marlset_, *con_);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
};

}  // namespace marl::test
