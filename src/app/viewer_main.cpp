#include "app/startup.h"

int main(int argc, char** argv) {
  return dax::app_main(argc, argv);
}
