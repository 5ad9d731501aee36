// Process entry: the program reads no arguments and no environment.
#include "app/application.h"

int main() {
  velloria::run_application();
  return 0;
}
