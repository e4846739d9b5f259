#include "SoftShadow.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace Nimbral {

namespace {

// Holds the texture its image tiles share.
class ShadowNode : public QSGNode {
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
    if (!node->texture || node->imageKey != m_imageKey) {
        node->texture.reset(window()->createTextureFromImage(m_patch.image));
        node->imageKey = m_imageKey;
    }
    // Rebuilt whole: at most nine small tiles.
    while (QSGNode *child = node->firstChild()) {
        node->removeChildNode(child);
        delete child;
    }
    for (const ShadowImage::Patch &patch : std::as_const(m_patch.patches)) {
        QSGImageNode *tile = window()->createImageNode();
        tile->setTexture(node->texture.get());
        tile->setOwnsTexture(false);
        tile->setFiltering(QSGTexture::Linear);
        tile->setSourceRect(patch.source);
        tile->setRect(patch.target);
        node->appendChildNode(tile);
    }
    return node;
}

} // namespace Nimbral
