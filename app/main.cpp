#include <cstdio>

int main()
{
    std::puts("Quillary: the application window is not built yet; this build provides the "
              "program's libraries and their tests only.");
    return 0;
}
