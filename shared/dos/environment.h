// Environment variables, injected so that tests do not touch the process environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marl {

// Code that needs variables takes this interface, so a test can pass fixed values.
class Environment {
public:
    virtual ~Environment() = default;
    // Gives nothing for an unset variable; one set to an empty text gives that text.
    virtual std::optional<std::string> get(std::string_view name) const = 0;
};

class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
};

class MapEnvironment final : public Environment {
public:
    MapEnvironment() = default;
    explicit MapEnvironment(std::map<std::string, std::string, std::less<>> values)
        : values_(std::move(values)) {}
    std::optional<std::string> get(std::string_view name) const override;
    // Replaces the value when the name is already present.
    void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

private:
    // The transparent comparison lets get() search by string_view without building a string.
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace marl
