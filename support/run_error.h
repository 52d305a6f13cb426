#pragma once

// The fatal stop: prints "Runtime error <code>" and CR LF to standard output and
// ends the process with exit code <code>. Used for calling an operation a stream or
// base does not provide, and for a stream factory used before registration (217).
[[noreturn]] void RunError(int code);
