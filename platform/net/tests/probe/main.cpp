// reachability-probe: prints the connection status read from this process's network namespace (0, 1
// or 2) and exits with it, so that tests can read the kernel's routes in namespaces they make.
#include "platform/net/RouteReachabilitySource.h"

#include <cstdio>

int main()
{
    const int status = morvelt::RouteReachabilitySource().status();
    std::printf("%d\n", status);
    return status;
}
