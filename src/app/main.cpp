#include "app/cli.h"

int main(int argc, char** argv) { return lifespan::runCli(argc, argv); }
