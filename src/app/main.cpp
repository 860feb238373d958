// The sandbash executable: everything lives in the app library so that tests can drive it in-process.
#include "app/CommandLine.h"

int main(int argc, char** argv) { return app::RunCommandLine(argc, argv); }
