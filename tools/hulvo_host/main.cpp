// The listener's side of one server process: the nine start arguments go to the server
// library, which reads the rest from the parent channels named in them.
#include <vyr/hulvo/hulvo.h>

int main(int argc, char** argv) {
  S_hulvo_main_argv(argc, argv);
  // Only a network failure in the request loop returns here.
  return 2;
}
