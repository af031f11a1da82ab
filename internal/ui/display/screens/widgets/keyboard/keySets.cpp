/*
 * Maps a key set to its table; Lower and any value that names no set both get the lower-case
 * table.
 */
#include "internal/ui/display/screens/widgets/keyboard/keySets.hpp"

namespace keyboard {

const Keys& KeysOf(KeySet set) {
  switch (set) {
    case KeySet::Upper:
      return uppercaseSet;
    case KeySet::Special:
      return specialSet;
    case KeySet::Lower:
      break;
  }
  return lowercaseSet;
}

}  // namespace keyboard
