// Reflection rows, creators and script pushes of the render, effect and
// particle components. The member lists decide what level files hold and
// what the editor shows, in this order (not the order of the fields: a
// Fade writes m_update before m_pulse, a particle system its three flags
// before its count).
#include "graphics/GraphicsTypes.h"

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"

namespace {

// Used only by the module line at the end of the file, which passes it on with the function below.
constexpr int kGraphicsTypesOrder = 45;

// Takes the types one after another: each is registered first and its member rows follow, up to
// the next type. A new row must therefore stand under its own type and at the place where it
// should appear in the list. The nine types here are the same nine that the creators below look up
// with GET_TYPE.
void RegisterGraphicsTypes() {
  REGISTER_TYPE_NAMED(Renderable, "Renderable", false);
  ADD_MEMBER(Renderable, m_ModelName);
  ADD_MEMBER(Renderable, m_TextureName);
  ADD_MEMBER(Renderable, m_NormalTexture);
  ADD_MEMBER(Renderable, m_EmissiveTexture);
  ADD_MEMBER(Renderable, m_IsVisible);

  // No member rows follow, so the list is empty: the component is registered by name alone and
  // none of its fields are listed.
  REGISTER_TYPE_NAMED(Paintable, "Paintable", false);

  REGISTER_TYPE_NAMED(ParticleSystem, "ParticleSystem", false);
  ADD_MEMBER(ParticleSystem, m_systemIsVisible);
  ADD_MEMBER(ParticleSystem, m_systemIsPaused);
  ADD_MEMBER(ParticleSystem, m_systemIsLooping);
  ADD_MEMBER(ParticleSystem, m_particleCount);
  ADD_MEMBER(ParticleSystem, m_systemLifeTime);
  ADD_MEMBER(ParticleSystem, m_particleLifeTime);
  ADD_MEMBER(ParticleSystem, m_particleLifeTimeVariance);
  ADD_MEMBER(ParticleSystem, m_useCustomDeltaTime);
  ADD_MEMBER(ParticleSystem, m_customDeltaTime);
  ADD_MEMBER(ParticleSystem, m_diffFromOwner);
  ADD_MEMBER(ParticleSystem, m_particleSpin);
  ADD_MEMBER(ParticleSystem, m_particleSpinVariance);
  ADD_MEMBER(ParticleSystem, m_particleScale);
  ADD_MEMBER(ParticleSystem, m_particleScaleVariance);
  ADD_MEMBER(ParticleSystem, m_particleEndScale);
  ADD_MEMBER(ParticleSystem, m_particleVel);
  ADD_MEMBER(ParticleSystem, m_particleVelVariance);
  ADD_MEMBER(ParticleSystem, m_particleBlendMode);
  ADD_MEMBER(ParticleSystem, m_particleTint);
  ADD_MEMBER(ParticleSystem, m_particleEndTint);

  REGISTER_TYPE_NAMED(PointLight, "PointLight", false);
  ADD_MEMBER(PointLight, m_LightColor);
  ADD_MEMBER(PointLight, m_RangeAttenuation);

  REGISTER_TYPE_NAMED(EmissiveComponent, "EmissiveComponent", false);
  ADD_MEMBER(EmissiveComponent, m_emittedColor);

  REGISTER_TYPE_NAMED(Fade, "Fade", false);
  ADD_MEMBER(Fade, m_opacity);
  ADD_MEMBER(Fade, m_timer);
  ADD_MEMBER(Fade, m_timeBetweenPulses);
  ADD_MEMBER(Fade, m_fluctuate);
  ADD_MEMBER(Fade, m_update);
  ADD_MEMBER(Fade, m_pulse);

  REGISTER_TYPE_NAMED(Levitate, "Levitate", false);
  // These rows, like those of Flicker, spell out the member type, so a change of a field's type
  // has to be carried over here by hand.
  ADD_MEMBER_TYPED(Levitate, m_offsetRange, float);
  ADD_MEMBER_TYPED(Levitate, m_speed, float);

  REGISTER_TYPE_NAMED(Flicker, "Flicker", false);
  ADD_MEMBER_TYPED(Flicker, m_offsetRange, float);
  ADD_MEMBER_TYPED(Flicker, m_speed, float);

  REGISTER_TYPE_NAMED(LightDeath, "LightDeath", false);
  ADD_MEMBER(LightDeath, animationLength);
}

// Holds one creator for each component type T. The static is built on the first call for that T
// and lives until the program ends, so the address given to the factory stays valid after the
// function returns. Later calls pass the same address again and ignore their kind argument:
// Renderable registered through the group of seven and then on its own hands over one creator
// twice. Every caller for a given T must therefore name the same kind.
template <class T>
void Register(Factory& factory, EComponent kind) {
  static Core::ComponentCreatorType<T> creator(static_cast<int>(kind));
  factory.RegisterComponentType(&creator, GET_TYPE(T));
}

}  // namespace

// Runs from the graphics system's PostInit, with or without a renderer, provided a factory exists.
// Paint and particle systems are left out and need their own calls below.
void RegisterGraphicsCreators(Factory& factory) {
  Register<Renderable>(factory, EComponent::Renderable);
  Register<PointLight>(factory, EComponent::PointLight);
  Register<EmissiveComponent>(factory, EComponent::EmissiveComponent);
  Register<Fade>(factory, EComponent::Fade);
  Register<Levitate>(factory, EComponent::Levitate);
  Register<Flicker>(factory, EComponent::Flicker);
  Register<LightDeath>(factory, EComponent::LightDeath);
}

void RegisterPaintableCreator(Factory& factory) { Register<Paintable>(factory, EComponent::Paintable); }
void RegisterParticleSystemCreator(Factory& factory) {
  Register<ParticleSystem>(factory, EComponent::ParticleSystem);
}
// Shares its creator with the first entry of the seven, so the two calls may come in either order.
void RegisterRenderableCreator(Factory& factory) { Register<Renderable>(factory, EComponent::Renderable); }

// Renderables, paint and lights reach scripts by identity (space and
// handle, resolved at every access); the others push nothing.
void Renderable::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }
void Paintable::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }
void PointLight::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

// The sole reference to RegisterGraphicsTypes, which has internal linkage: without this line no
// row above would be registered.
VT_TYPE_MODULE(Graphics, kGraphicsTypesOrder, &RegisterGraphicsTypes);
