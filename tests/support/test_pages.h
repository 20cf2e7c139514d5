// Synthetic test pages that stress a CCITT coder: the most changes a row can have, and runs of
// random lengths. Deterministic for given arguments, so a failure can be replayed.
#pragma once

#include <random>

#include "support/bit_page.h"

namespace faxtest {

// Every other pixel black, shifted by one on every other row: the most changes a row can have,
// and rows that differ completely from the one above. The first row starts black with
// blackFirst, else white (01010101...).
inline BitPage Alternating(int width, int height, bool blackFirst) {
  BitPage page = BitPage::White(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = (y + !blackFirst) % 2; x < width; x += 2) page.Set(x, y);
  }
  return page;
}

// Runs of random lengths from 1 to maxRun pixels, colours taking turns, each row's first colour
// random.
inline BitPage RandomRuns(int width, int height, int maxRun, unsigned seed) {
  BitPage page = BitPage::White(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    bool black = random() % 2 == 0;
    for (int x = 0; x < width;) {
      const int run = 1 + static_cast<int>(random() % static_cast<unsigned>(maxRun));
      for (int i = x; i < x + run && i < width; ++i) page.Set(i, y, black);
      x += run;
      black = !black;
    }
  }
  return page;
}

}  // namespace faxtest
