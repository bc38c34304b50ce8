// placeholder, replaced as the area is built
