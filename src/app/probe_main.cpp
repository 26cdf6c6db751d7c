// dax-probe: opens one file through the viewer's open path without a window (see app/probe.h).
#include <stdio.h>

#include "app/probe.h"

int main(int argc, char** argv) {
  return dax::probe_main(argc, argv, stdout, stderr);
}
