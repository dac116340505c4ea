// tarnlink: the TARNIX setup and update dialog.
#include "app/setup_app.h"

int main(int argc, char** argv) {
  tarnlink::CSetupApp app(argc, argv);
  app.InitInstance();
  return 0;
}
