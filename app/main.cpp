// The main block: the application, its three windows, the message loop.
#include "DisplayCheck.h"
#include "ProgramWindows.h"
#include "TelefiloApplication.h"

int main(int argc, char* argv[]) {
  using namespace telefilo;
  if (!CheckDisplay(argv[0])) return 1;
  TelefiloApplication app(argc, argv);
  return RunProgramWindows();
}
