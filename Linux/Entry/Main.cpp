// The program's entry point.
#include "Platform/StaticSetup.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  StaticSetup_Run();
  StaticSetup_TearDown();
  return 0;
}
