// Render-side nodes and their records: traversal and value synchronisation.
#include "gfx/sg/sgBase.h"

HX_NAMESPACE_DEFINE(sg)

namespace sg {

HX_CLASS_IMPL_EX(Base, "Base", &sg::s_typeInfo, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(SyncNode, "SyncNode", &sg::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Base::Data::Data() { s_allocCopy(renderDst); }

Base::Data::~Data() { s_freeCopy(renderDst); }

Base::~Base() {
  if (m_data && m_data->node == this) m_data->node = nullptr;
}

void Base::Data::_sync() { s_syncPair(renderSrc, renderDst); }

void Base::traverse(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  if (!m_data || !m_data->isRendered()) return;
  _submitEnter(renderer, submitter);
  _traverseChildren(renderer, submitter, view);
  _submitExit(renderer, submitter);
}

void Base::_traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    Base* child = hxCast<Base>(c);
    // The realized flag is the update side's: with g_mtEnabled the update
    // runs beside the drawing, which shows the tree as the last sync left it
    // (a node forgotten since leaves it at the next sync).
    if (child && child->m_data && (g_mtEnabled || child->m_data->realized)) child->traverse(renderer, submitter, view);
  }
}

void Base::_syncChildren() {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    Base* child = hxCast<Base>(c);
    if (!child || child->isSyncNode()) continue;
    if (child->m_data) child->m_data->_sync();
    child->_syncChildren();
  }
}

}  // namespace sg
