// A one-line progress bar on standard error, drawn only when standard error is a terminal, so
// that logs and pipes never see control characters.
#pragma once

#include <string>

namespace faxpage {

class ProgressBar {
 public:
  // A bar for total steps; shown only when wanted and standard error is a terminal.
  ProgressBar(int total, bool wanted);
  // Whether a bar would show: standard error is a terminal.
  static bool OnTerminal();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws the bar with done of total steps complete and label beside it.
  void Show(int done, const std::string& label);
  // Removes the bar from the line, before other output is printed.
  void Clear();

 private:
  int total_;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace faxpage
