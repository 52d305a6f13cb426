/*
 * Routes standard output to the newest live capture or, without one, to the platform.
 */
#include "support/console.h"

#include "support/platform/platform.h"

namespace {
ConsoleCapture* g_capture = nullptr;
}  // namespace

void ConWrite(std::string_view bytes) {
  if (g_capture != nullptr) {
    g_capture->text_.append(bytes);
    return;
  }
  platform::ConsoleWrite(bytes);
}

void ConErrWrite(std::string_view bytes) { platform::ErrorWrite(bytes); }

bool ConIsTerminal() { return g_capture == nullptr && platform::ConsoleIsTerminal(); }

void ConCursorBack() {
  if (g_capture == nullptr) platform::ConsoleCursorBack();
}

ConsoleCapture::ConsoleCapture() : previous_(g_capture) { g_capture = this; }

// Captures must end in reverse order of creation, or g_capture could be left pointing to a
// destroyed one.
ConsoleCapture::~ConsoleCapture() { g_capture = previous_; }
