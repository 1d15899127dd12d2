/*
 * Sends view failure lines to `Console::printLine`.
 */
#include "viz/ConsoleLine.h"

#include "library/Console.h"

void ConsoleLine::print(const QString& text)
{
    Console::printLine(text);
}
