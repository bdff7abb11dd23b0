// The command line under Node: the headless modes (demo, autoplay, script) of the
// same modules the page runs, for comparing runs with the native build.
#include "app/cli.h"

int main(int argc, char** argv) { return lifespan::runCli(argc, argv); }
