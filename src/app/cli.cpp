#include "app/cli.h"

namespace lifespan {
int runCli(int, char**) { return 0; }
}  // namespace lifespan
