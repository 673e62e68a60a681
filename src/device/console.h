// The console a command-line program runs in: the keys that stop it and how its
// output is shown. One implementation per platform backend.
#pragma once

namespace platix {

// From now on the stop keys (Ctrl-C; Ctrl-Break on Windows, SIGTERM on Linux)
// only raise a flag, which StopKeyPressed reports.
void CatchStopKeys();
// The stop keys end the program again, as they do by default.
void ReleaseStopKeys();
bool StopKeyPressed();

// Sets the console up for the program's UTF-8 text.
void PrepareConsoleOutput();
// Whether the terminal on standard output (1) or error (2) acts on ANSI escapes,
// turning them on where the console has them off.
bool ConsoleTakesEscapes(int stream);

}  // namespace platix
