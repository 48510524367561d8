#pragma once
// The parsed argument of Config ("Name[index]=value" or a bare name as a
// query) and the value forms the settings read and write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace ostrel {

struct ConfigRequest {
  std::string name;
  int32_t index = 0;  // parsed, and ignored by every setting
  std::string value;
  bool query = false;
};

// Spaces before "=" belong to the name; the value loses its outer spaces and
// one pair of surrounding double quotes.
ConfigRequest ParseConfigRequest(std::string_view argument);

// True for "TRUE", "yes" or "1" in any case; anything else is false.
bool ConfigBool(std::string_view value);
// An optional sign and decimal digits, up to the first other byte; no digits
// give 0. Values beyond 32 bits are held at the nearest limit.
int32_t ConfigNumber(std::string_view value);
std::string ConfigBoolText(bool value);
bool NameIs(std::string_view name, std::string_view setting);

// A layer's settings by name, for its ApplyConfig: a plain setting is a
// member the request reads or writes in the value forms above; any other is
// a member function that handles the request itself.
template <class Layer>
struct ConfigSetting {
  using Handler = int (Layer::*)(const ConfigRequest& request, std::string* result);
  std::string_view name;
  std::variant<bool Layer::*, int32_t Layer::*, std::string Layer::*, Handler> apply;
};

// Applies the request through the table's entry for its name; nothing when
// the table has no such setting (a layer then asks the layer below).
template <class Layer, std::size_t N>
std::optional<int> ApplyConfigSetting(Layer& layer, const ConfigSetting<Layer> (&table)[N],
                                      const ConfigRequest& request, std::string* result) {
  for (const ConfigSetting<Layer>& setting : table) {
    if (!NameIs(request.name, setting.name)) continue;
    return std::visit(
        [&](auto member) -> int {
          using Member = decltype(member);
          if constexpr (std::is_same_v<Member, typename ConfigSetting<Layer>::Handler>) {
            return (layer.*member)(request, result);
          } else if constexpr (std::is_same_v<Member, bool Layer::*>) {
            if (request.query)
              *result = ConfigBoolText(layer.*member);
            else
              layer.*member = ConfigBool(request.value);
            return 0;
          } else if constexpr (std::is_same_v<Member, int32_t Layer::*>) {
            if (request.query)
              *result = std::to_string(layer.*member);
            else
              layer.*member = ConfigNumber(request.value);
            return 0;
          } else {
            if (request.query)
              *result = layer.*member;
            else
              layer.*member = request.value;
            return 0;
          }
        },
        setting.apply);
  }
  return std::nullopt;
}

}  // namespace ostrel
