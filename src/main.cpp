// Process entry: the program reads no arguments and no environment.
#include "lib/application.h"

int main() {
  velloria::run_application();
  return 0;
}
