#include "Player/Entry.h"

// The arguments are ignored: the show is the package in the working folder.
int main()
{
    return runPlayer();
}
