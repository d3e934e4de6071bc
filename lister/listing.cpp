// Placeholder until the listing lands.
