// Holds the desktop of a Wine prefix open for a test run (tools/wine-prefix.sh hold). Wine starts
// the desktop's process for the first program that needs the desktop, and that process keeps the
// standard error it was given; the desktop closes a second after its last other program ends.
// Started with nothing a caller waits on, this program makes the desktop and stays until its
// server ends, so that no test's program starts the desktop's process.
#include <stdio.h>
#include <windows.h>

int main(void) {
  if (!GetDesktopWindow()) return 1;
  puts("ready");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
