// The settings tables read out of a TOML document that is already parsed: marlcfg's document
// holds them beside its own tables.
#pragma once

#include <string_view>

#include <toml++/toml.h>

#include "shared/records/node_settings.h"

namespace marl {

// Where the settings tables sit: in marlock.toml every top-level table must be a settings table;
// in marlcfg's document the other tables ([dirs], [[node]], ...) are the document's own, and
// [host] also holds the BBS data, whose keys the document's reader checks itself.
enum class SettingsScope { File, Document };

Result<NodeSettings> node_settings_from_toml(const toml::table& root, std::string_view source,
                                             SettingsScope scope);

}  // namespace marl
