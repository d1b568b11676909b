// The core module: the root of what "data/app.gvf" holds. Its children are
// the contexts (and named variables); once a frame it delivers the queued
// events of the application and then runs each module child in order.
#pragma once

#include "platform/file/File.h"
#include "platform/module/ThreadModule.h"

class enCoreModule : public ThreadModule {
  HX_CLASS(enCoreModule)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Named "UpdateThread" on core 2.
  enCoreModule();

  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;

  // Loads the string variables, applies the settings; true.
  bool _initialize() override;
  // Flushes the application's event queue, then runs every module child that
  // executes, in child order; false as soon as one fails.
  bool _execute(float seconds) override;
  // Destroys the contexts one by one (each terminates as it leaves); true.
  bool _terminate() override;

  HX_FILE_REF getStringVariables() const { return m_stringVariables; }

  HX_FILE_REF m_stringVariables;  // "StringVariables"
};
