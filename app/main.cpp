// tarnlink: the TARNIX setup and update dialog.
#include <iostream>

#include "app/setup_app.h"

int main(int argc, char** argv) {
  return tarnlink::RunWithLastResort(
      [&] {
        tarnlink::CSetupApp app(argc, argv);
        app.InitInstance();
        return 0;
      },
      std::cerr);
}
