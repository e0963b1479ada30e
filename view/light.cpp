#include "view/light.h"

void OstrelDirectionalLight::setDirection(const OstrelVector& value) {
    direction.copy(value);
    direction.normalize();
}

void OstrelDirectionalLight::transformDirection(const OstrelMatrix& matrix) {
    direction.transform(matrix);
    direction.normalize();
}

OstrelVector OstrelDirectionalLight::rotatedDirection() const {
    OstrelVector d = direction;
    d.transform(rotation);
    return d;
}
