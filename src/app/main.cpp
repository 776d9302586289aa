// Entry point of TavornCDGPlayer.
#include <cstdio>

int main()
{
    std::fputs("The graphical mode is not built yet.\n", stderr);
    return 1;
}
