// launch_url_forwarder URL: forwards URL to the instance listening for this user.
#include <cstdio>

#include "app/urls/single_instance.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  auto path = singleInstanceSocketPath();
  if (!path) {
    std::fprintf(stderr, "%s\n", path.error().description.c_str());
    return 1;
  }
  return forwardLaunchURL(*path, argv[1]) == ForwardResult::Delivered ? 0 : 1;
}
