#include "JuceEditorView.h"
#include "JuceEffect.h"

namespace AAXClient
{

JuceEditorView::~JuceEditorView()
{
    closeView();
    messageLoop->call ([this] { editor.reset(); });
}

OrvaneAAX::EffectGUI* JuceEditorView::create()
{
    return new JuceEditorView();
}

OrvaneAAXResult JuceEditorView::attach (OrvaneAAX::EffectParameters& effect)
{
    auto* juceEffect = dynamic_cast<JuceEffect*> (&effect);

    if (juceEffect == nullptr || ! juceEffect->getProcessor().hasEditor())
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, juceEffect] { editor.reset (juceEffect->getProcessor().createEditorIfNeeded()); });
    return editor != nullptr ? kOrvaneAAX_Success : kOrvaneAAX_ErrorNotImplemented;
}

OrvaneAAXResult JuceEditorView::getViewSize (int32_t& width, int32_t& height) const
{
    if (editor == nullptr)
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, &width, &height]
    {
        width = editor->getWidth();
        height = editor->getHeight();
    });

    return kOrvaneAAX_Success;
}

OrvaneAAXResult JuceEditorView::openView (void* nativeParentWindow)
{
    if (editor == nullptr)
        return kOrvaneAAX_ErrorNotImplemented;

    messageLoop->call ([this, nativeParentWindow]
    {
        editor->setVisible (true);
        editor->addToDesktop (0, nativeParentWindow);
    });

    return kOrvaneAAX_Success;
}

void JuceEditorView::closeView() noexcept
{
    if (editor == nullptr)
        return;

    try
    {
        messageLoop->call ([this]
        {
            if (editor->isOnDesktop())
                editor->removeFromDesktop();
        });
    }
    catch (...)
    {
        jassertfalse; // hiding a component throws nothing
    }
}

} // namespace AAXClient
