// The physics visualiser: the module's joined debug lists copied into its
// point and line lists each frame.
#include "engine/scene/enPhyVisualizer.h"

#include "engine/app/enApplication.h"
#include "engine/scene/enLineList.h"
#include "engine/scene/enPointList.h"
#include "phy/phyModule.h"
#include "phy/phyVisualizationData.h"

HX_CLASS_IMPL(enPhyVisualizer, enSceneXform) {
  REG_CHILD_MAP(nullptr, m_pointList);
  REG_CHILD_MAP(nullptr, m_lineList);
  REG_CHILD_FILTER("enPointList", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enLineList", CHILD_FILTER_ALLOW);
}

namespace {

// A new list added as a disposable child (the child map fills the member);
// false when the node refuses it (the list is destroyed).
template <class L>
bool addList(enPhyVisualizer& owner, L* const& member) {
  if (member) return true;
  L* list = new L;
  return list && owner._addDisposableChild(list, nullptr) && member == list;
}

}  // namespace

enPhyVisualizer::enPhyVisualizer() : m_pointList(nullptr), m_lineList(nullptr) {}

phy::Module* enPhyVisualizer::getModule() const {
  if (phy::Module* own = m_module.get()) return own;
  return g_app ? g_app->getPhyModule() : nullptr;
}

bool enPhyVisualizer::_update(float seconds) {
  if (!addList(*this, m_pointList) || !addList(*this, m_lineList)) return false;
  phy::Module* module = getModule();
  const phy::VisualizationData* data = module ? module->getVisualizationData() : nullptr;
  if (data) {
    const unsigned long points = static_cast<unsigned long>(data->getPointCount());
    const unsigned long lines = static_cast<unsigned long>(data->getLineCount());
    unsigned long i = 0;
    if (m_pointList->setCount(points))
      for (const phy::VisPoint* p = data->getFirstPoint(); p && i < points; p = p->next, ++i)
        m_pointList->setPoint(i, p->position, p->colour);
    i = 0;
    if (m_lineList->setCount(lines))
      for (const phy::VisLine* l = data->getFirstLine(); l && i < lines; l = l->next, ++i)
        m_lineList->setLine(i, l->start, l->end, l->colour);
  }
  return enSceneXform::_update(seconds);
}
