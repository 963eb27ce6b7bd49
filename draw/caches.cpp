#include "draw/caches.h"

DrawCaches& draw_caches() {
  // Static: it memoizes pure answers for every paint call, and passing it would change none.
  static DrawCaches& caches = *new DrawCaches;
  return caches;
}
