#include "sort/fields.h"

namespace sort {

// Field mode is not built yet: every line gets the empty key.
std::int32_t build_field_key(OptionState&, Console&, FieldSlots&, char*, bool, char* key_position) {
  key_position[0] = '\0';
  return 1;
}

}  // namespace sort
