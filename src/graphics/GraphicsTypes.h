#pragma once
// The creators of the render, effect and particle components. The graphics
// system registers the seven of its own when it loads; the game-logic
// manager registers paint, particles and renderables when it starts.
// Programs that run without a graphics system (tests and tools that draw
// nothing) register the seven themselves so that levels load whole.
// Registering twice changes nothing.
class Factory;

// Renderable, PointLight, EmissiveComponent, Fade, Levitate, Flicker and
// LightDeath, in that order.
void RegisterGraphicsCreators(Factory& factory);
void RegisterPaintableCreator(Factory& factory);
// Every system it makes starts with 100 particles.
void RegisterParticleSystemCreator(Factory& factory);
void RegisterRenderableCreator(Factory& factory);
