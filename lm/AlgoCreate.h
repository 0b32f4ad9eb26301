// The device factory: builds the algorithm object of the module's device and
// answers its TolvAlgorithm part, or nullptr when it cannot be built. The
// device definition (devices/) defines it.
#pragma once

class TolvAlgorithm;

TolvAlgorithm* AlgoCreate();
