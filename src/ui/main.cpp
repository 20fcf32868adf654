// veridan-remoter: the programming software of the Veridan communicator. It takes no arguments.
#include "ui/remoterprogram.h"

int main(int argc, char** argv)
{
    return RunRemoter(argc, argv);
}
