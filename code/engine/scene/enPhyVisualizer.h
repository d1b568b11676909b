// The physics visualiser: a transform node that copies the physics module's
// joined debug points and lines into a point list and a line list of its own
// every frame, so the module's drawing shows in a scene or UI tree.
#pragma once

#include "engine/scene/enSceneXform.h"
#include "platform/object/ClassRef.h"

class enLineList;
class enPointList;
namespace phy {
class Module;
}

class enPhyVisualizer : public enSceneXform {
  HX_CLASS(enPhyVisualizer)
public:
  enPhyVisualizer();

  // Makes the two lists when missing (false when one cannot be added), copies
  // the module's points and lines into them when there is a module with
  // visualisation data (the lists are kept unchanged otherwise), then the
  // transform node's update.
  bool _update(float seconds) override;

  // The module shown: the one given here (a tool running a module of its
  // own; held weakly), else the application's physics module, else none.
  void setModule(phy::Module* module) { m_module = module; }
  phy::Module* getModule() const;

  enPointList* getPointList() const { return m_pointList; }
  enLineList* getLineList() const { return m_lineList; }

  // Child-map members.
  enPointList* m_pointList;
  enLineList* m_lineList;

private:
  ClassPtr<phy::Module> m_module;
};
