// Everything of the Java bridge in one include: classes, objects, values, proxies, the stand-in registry and
// the named message receivers.
#pragma once

#include "platform/android/AndroidJavaClass.h"
#include "platform/android/AndroidJavaProxy.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/JavaMethod.h"
#include "platform/android/JavaValue.h"
#include "platform/android/MessageReceiver.h"
