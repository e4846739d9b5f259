#include "SoftShadow.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace Nimbral {

namespace {

// Holds the texture its image tiles share. A transform node (left at
// identity) rather than a plain one: the software renderer places a node
// added later by the state it recorded for that node's parent, and it records
// none for plain nodes, so tiles added under one are drawn at the window's
// origin until something above them moves.
class ShadowNode : public QSGTransformNode {
public:
    std::unique_ptr<QSGTexture> texture;
    qint64 imageKey = 0;
};

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent) : QQuickItem(parent)
{
    m_style.color = QColor(0, 0, 0, 64);
    setFlag(ItemHasContents);
}

void SoftShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void SoftShadow::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The image is made at the window's pixel density.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

void SoftShadow::updatePolish()
{
    const int scale = window() ? int(std::ceil(window()->effectiveDevicePixelRatio())) : 1;
    m_patch = ShadowImage::make(m_style, size(), scale);
    m_imageKey = m_patch.image.cacheKey();
    update();
}

QSGNode *SoftShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<ShadowNode *>(old);
    if (m_patch.image.isNull() || m_patch.patches.isEmpty() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode;
    std::unique_ptr<QSGTexture> previous;
    if (!node->texture || node->imageKey != m_imageKey) {
        // The tiles let go of the old texture before it goes.
        previous = std::move(node->texture);
        node->texture.reset(window()->createTextureFromImage(m_patch.image));
        node->imageKey = m_imageKey;
    }
    // The tiles are updated where they are, each marking itself dirty; only
    // a change in their number adds or removes any.
    const qsizetype wanted = m_patch.patches.size();
    while (node->childCount() > wanted) {
        QSGNode *last = node->lastChild();
        node->removeChildNode(last);
        delete last;
    }
    QSGNode *child = node->firstChild();
    for (const ShadowImage::Patch &patch : std::as_const(m_patch.patches)) {
        auto *tile = static_cast<QSGImageNode *>(child);
        const bool added = !tile;
        if (added) {
            tile = window()->createImageNode();
            tile->setOwnsTexture(false);
            tile->setFiltering(QSGTexture::Linear);
        }
        if (tile->texture() != node->texture.get())
            tile->setTexture(node->texture.get());
        if (tile->sourceRect() != patch.source)
            tile->setSourceRect(patch.source);
        if (tile->rect() != patch.target)
            tile->setRect(patch.target);
        // Attached only once it knows its place.
        if (added)
            node->appendChildNode(tile);
        else
            child = child->nextSibling();
    }
    return node;
}

} // namespace Nimbral
