/*
 * Hands the extension objects their option reader, GetIOSOption.
 */
#include "Extension/Extension_Objects.h"
#include "iPad/iPad_Platform.h"
#include "iPad/iPad_RunnerAppDelegate.h"

void SetupExtensions()
{
    Extension_SetupObjects(GetIOSOption, nullptr);
}
