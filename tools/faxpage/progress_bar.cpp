/*
 * Redraws one line of standard error in place: Show and Clear return to its start with a carriage
 * return, and drawn_ lets Clear do nothing unless a bar is there.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace faxpage {
namespace {
constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 36;
}  // namespace

bool ProgressBar::OnTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

// A total below 1 becomes 1, as Show divides by it.
ProgressBar::ProgressBar(int total, bool wanted)
    : total_(total > 0 ? total : 1), enabled_(wanted && OnTerminal()) {}

ProgressBar::~ProgressBar() {
  Clear();
}

void ProgressBar::Show(int done, const std::string& label) {
  if (!enabled_) return;
  const int filled = done * kBarWidth / total_;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, ' ');
  // Keeps the end of a long label: the dots and its last 33 characters fill the 36 places.
  std::string shown =
      label.size() > kLabelWidth ? "..." + label.substr(label.size() - kLabelWidth + 3) : label;
  std::fprintf(stderr, "\r[%s] %d/%d %-*s", bar.c_str(), done, total_,
               static_cast<int>(kLabelWidth), shown.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", kBarWidth + static_cast<int>(kLabelWidth) + 16, "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace faxpage
