// The console: the program's only report channel. Tests can capture it.
#pragma once

#include <string>
#include <string_view>

// Writes bytes to standard output (or to the active capture).
void ConWrite(std::string_view bytes);
// Writes bytes to standard error (never captured): the native program's
// messages about its command line.
void ConErrWrite(std::string_view bytes);
// True when standard output is a terminal (false while captured).
bool ConIsTerminal();
// Puts the cursor back one column (spinner); does nothing while captured.
void ConCursorBack();

// While alive, console output goes into Text() instead of standard output.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  const std::string& Text() const { return text_; }

 private:
  friend void ConWrite(std::string_view bytes);
  std::string text_;
  ConsoleCapture* previous_;
};
