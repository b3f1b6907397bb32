#include "controls/MsgBox.h"

#include <cstdio>

int main()
{
    // Start-up registrations of the services the lower layers call.
    RegisterMsgBoxService();
    std::puts("Quillary: the application window is not built yet; this build provides the "
              "program's libraries and their tests only.");
    return 0;
}
