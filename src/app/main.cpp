// Process entry: the program's arguments are the files to open.
#include "app/application.h"

int main(int argc, char** argv) { return velloria::run_application(argc, argv); }
