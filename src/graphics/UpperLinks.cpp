/*
 * Creates the program's single link table on first use, its entries still null.
 */
#include "graphics/UpperLinks.h"

namespace Kivo {

UpperLinks& Upper() {
  static UpperLinks links;
  return links;
}

}  // namespace Kivo
